// The floor of every measurement: a program that does nothing, built and
// linked exactly as the programs are.
int main(void)
{
    return 0;
}

// planted leak|uninitialised|descriptor|clean: runs one plant, or none;
// prints nothing and exits 0 either way.
#include "plants.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "leak") == 0)
        plant_leak();
    else if (argc == 2 && strcmp(argv[1], "uninitialised") == 0)
        plant_uninitialised_branch();
    else if (argc == 2 && strcmp(argv[1], "descriptor") == 0)
        plant_open_descriptor();
    else if (argc != 2 || strcmp(argv[1], "clean") != 0) {
        fprintf(stderr, "usage: planted leak|uninitialised|descriptor|clean\n");
        return 2;
    }
    return 0;
}

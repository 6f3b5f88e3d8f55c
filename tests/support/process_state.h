// What this process is and holds: its program, its current directory and
// its descriptors.
#ifndef TESTS_SUPPORT_PROCESS_STATE_H
#define TESTS_SUPPORT_PROCESS_STATE_H

#include <set>
#include <string>

namespace testing_support {

// The file of the program this process runs, or "" where it has none.
std::string this_program();

// The current directory, or "" where it has no name.
std::string current_directory();

// The descriptors open in this process (without the one the listing itself
// uses).
std::set<int> open_descriptors();

}  // namespace testing_support

#endif

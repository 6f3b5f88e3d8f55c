// The copy routine of the named-file edition, called in this process.

#include "mapped_path.h"
#include "stdout_capture.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testing_support::stdout_of;

namespace {

TEST(MappingGetwd, CopiesTheMappedPathWithItsTerminator)
{
    constexpr int BUFFER_SIZE = 16;
    for (const char *mapped : {"/", "/usr/bin", "/abcdefgh"}) {
        SCOPED_TRACE(mapped);
        memset(mapped_path, 0, sizeof mapped_path);
        memcpy(mapped_path, mapped, strlen(mapped));
        char path[BUFFER_SIZE];
        memset(path, 'X', sizeof path);

        char *result = nullptr;
        const std::string line = stdout_of([&] {
            result = mapping_getwd(path);
            EXPECT_EQ(0, trace_flush());
        });

        EXPECT_EQ(path, result);
        EXPECT_STREQ(mapped, path);
        EXPECT_EQ("Copying " + std::to_string(strlen(mapped) + 1) +
                                              " chars into buffer path[] whose size = 11\n", line);
        // Nothing beyond the mapped path's own bytes is touched.
        for (int i = MAXPATHLEN; i < BUFFER_SIZE; i++)
            EXPECT_EQ('X', path[i]) << "byte " << i;
    }
}

}  // namespace

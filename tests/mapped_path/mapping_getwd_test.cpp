// The copy routine of the named-file edition, called in this process.

#include "mapped_path.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>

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

        FILE *sink = tmpfile();
        ASSERT_NE(sink, nullptr);
        fflush(stdout);
        int saved_stdout = dup(STDOUT_FILENO);
        dup2(fileno(sink), STDOUT_FILENO);
        char *result = mapping_getwd(path);
        EXPECT_EQ(trace_flush(), 0);
        dup2(saved_stdout, STDOUT_FILENO);
        close(saved_stdout);
        char line[128] = {};
        rewind(sink);
        size_t got = fread(line, 1, sizeof line - 1, sink);
        fclose(sink);

        EXPECT_EQ(result, path);
        EXPECT_STREQ(path, mapped);
        EXPECT_EQ(std::string(line, got), "Copying " + std::to_string(strlen(mapped) + 1) +
                                              " chars into buffer path[] whose size = 11\n");
        // Nothing beyond the mapped path's own bytes is touched.
        for (int i = MAXPATHLEN; i < BUFFER_SIZE; i++)
            EXPECT_EQ(path[i], 'X') << "byte " << i;
    }
}

}  // namespace

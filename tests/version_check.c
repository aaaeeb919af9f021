/* The header's version macros equal the CMake project version, which the
 * build passes in as EXPECT_MAJOR, EXPECT_MINOR, EXPECT_PATCH and
 * EXPECT_STRING. A mismatch in the numbers stops the build; the string is
 * checked when the test runs. */
#include <stdio.h>
#include <string.h>

#include "tumbrel/tumbrel.h"

#if TUMBREL_VERSION_MAJOR != EXPECT_MAJOR || TUMBREL_VERSION_MINOR != EXPECT_MINOR || \
    TUMBREL_VERSION_PATCH != EXPECT_PATCH
#error "TUMBREL_VERSION_MAJOR/MINOR/PATCH in tumbrel.h differ from the project version in CMakeLists.txt"
#endif

#define TB_STR2(x) #x
#define TB_STR(x) TB_STR2(x)

int main(void) {
    const char* numbers =
        TB_STR(TUMBREL_VERSION_MAJOR) "." TB_STR(TUMBREL_VERSION_MINOR) "." TB_STR(TUMBREL_VERSION_PATCH);
    if (strcmp(TUMBREL_VERSION_STRING, EXPECT_STRING) != 0 ||
        strcmp(TUMBREL_VERSION_STRING, numbers) != 0) {
        fprintf(stderr, "TUMBREL_VERSION_STRING is \"%s\"; the project version is \"%s\" (%s)\n",
                TUMBREL_VERSION_STRING, EXPECT_STRING, numbers);
        return 1;
    }
    printf("version %s\n", TUMBREL_VERSION_STRING);
    return 0;
}

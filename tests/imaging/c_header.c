/* Compiled as C: the library's public header must stay usable by C callers. */
#include "platform/imvertia/imvertia.h"

int imvertia_c_header_compiles(void);
int imvertia_c_header_compiles(void)
{
    return 0;
}

// Writes the realistic seed workbook of the Excel fuzz targets:
//   make_workbook <out.xls> [rows] [--stream] [--claim <rows>]
// 3,000 candidate rows when not given. --stream writes the bare workbook
// stream (the seed of the global-record reader); --claim makes the list's
// DIMENSIONS record claim that many rows.
#include "XlsWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* path = nullptr;
    int rows = 3000;
    bool bare = false;
    long long claim = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stream") == 0)
            bare = true;
        else if (std::strcmp(argv[i], "--claim") == 0 && i + 1 < argc)
            claim = std::atoll(argv[++i]);
        else if (!path)
            path = argv[i];
        else
            rows = std::atoi(argv[i]);
    }
    if (!path || rows < 1 || rows > 60000 || claim < 0 || claim > 0xFFFFFFFFLL) {
        std::fprintf(stderr, "usage: %s <out.xls> [rows 1-60000] [--stream] [--claim <rows>]\n", argv[0]);
        return 2;
    }
    xlsgen::Book book = xlsgen::candidateBook(rows);
    book.sheets[1].claimedRows = std::uint32_t(claim);
    const std::vector<std::uint8_t> stream = xlsgen::workbookStream(book);
    const std::vector<std::uint8_t> file = bare ? stream : xlsgen::compoundFile(stream);
    std::FILE* out = std::fopen(path, "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}

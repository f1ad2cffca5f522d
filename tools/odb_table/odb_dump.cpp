// odb_dump [--check] [--table <table.tsv>] <database file>: prints the header, the class
// entries, the objects of each class, each index in order and the free list. Records are
// read as the plant class unless a table's first line declares their class. With
// --check the file is checked as well; the exit code is 1 when it is damaged.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "odb/odb_check.h"
#include "tools/odb_table/odb_table.h"

int main(int argc, char** argv)
{
    bool check = false;
    const char* tablePath = nullptr;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc)
            tablePath = argv[++i];
        else if (path == nullptr)
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: odb_dump [--check] [--table <table.tsv>] <database file>\n");
        return 2;
    }
    COdbStandardEnvironment environment;
    OdbRegisterTable(OdbPlantSchema());
    if (tablePath != nullptr) {
        std::ifstream in(tablePath, std::ios::binary);
        std::string first;
        std::getline(in, first);
        OdbTable table;
        const std::string error = OdbParseTable(first, table);
        if (!error.empty()) {
            std::fprintf(stderr, "odb_dump: %s: %s\n", tablePath, error.c_str());
            return 2;
        }
        OdbRegisterTable(table.schema);
    }
    std::string out;
    const int16_t code = OdbDumpFile(path, out);
    std::fputs(out.c_str(), stdout);
    if (code != 0) {
        std::printf("dump stopped: code %d\n", code);
        return 1;
    }
    if (check) {
        COdbDatabase db;
        db.OpenFile(path);
        int16_t result = OdbRun([&] { db.Open(OdbAccess::kRead); });
        if (result == 0)
            result = OdbCheck(db);
        std::printf("check: %s (code %d)\n", result == 0 ? "sound" : "damaged", result);
        return result == 0 ? 0 : 1;
    }
    return 0;
}

// odb_build <table.tsv> <database file>: builds a database file from a table (see
// odb_table.h for its form). File cells name files relative to the table's folder. The
// file is written under a temporary name and renamed over the target when complete.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/odb_table/odb_table.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: odb_build <table.tsv> <database file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "odb_build: cannot read \"%s\"\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    COdbStandardEnvironment environment;
    OdbTable table;
    std::string error = OdbParseTable(text, table);
    if (!error.empty()) {
        std::fprintf(stderr, "odb_build: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string tablePath = argv[1];
    const size_t slash = tablePath.find_last_of('/');
    const std::string base = slash == std::string::npos ? "." : tablePath.substr(0, slash);
    if (OdbBuildTable(table, base, argv[2], error) != 0) {
        std::fprintf(stderr, "odb_build: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The document frames' commands.
#include "files/doc_commands.h"

#include "framework/v_file_stream.h"

int32_t IsSameFile(const V_FileStream* a, const V_FileStream* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    const std::string name = a->GetFileName();
    // Two unnamed documents are two documents, not one.
    return !name.empty() && name == b->GetFileName() ? 1 : 0;
}

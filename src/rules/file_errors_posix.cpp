#include "rules/file_store.h"

#include <cerrno>
#include <string>
#include <system_error>

// errno as the file error table reads it.

namespace {

// The row of the file error table that errno err stands for, 0 for none.
int FileErrorRow(int err, bool creating)
{
    switch (err) {
    case ENOENT:
        return creating ? 3 : 2;
    case ENOTDIR:
        return creating ? 3 : 0;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return 5;
    default:
        return 0;
    }
}

} // namespace

int IoErrorFromErrno(int err, bool creating)
{
    const int row = FileErrorRow(err, creating);
    return row != 0 ? row : err;
}

std::string FileErrorMessageFromErrno(int err, bool creating)
{
    const int row = FileErrorRow(err, creating);
    return row != 0 ? FileErrorMessage(row) : "I/O error " + std::to_string(err);
}

std::string OsErrorDescription(int err)
{
    return CleanErrorDescription(std::generic_category().message(err));
}

#pragma once

#include <memory>

#include "platform/text_stream.h"
#include "platform/windows/win32.h"

namespace dravix::win {

// An open file as raw bytes: the text layer above makes the CR LF, and
// nothing below may add another CR. The device owns the handle.
std::unique_ptr<ByteDevice> file_device(HANDLE handle);

// Standard output or error (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE). A file or
// pipe gets the bytes as they are; a console gets them as text, converted
// from Shift_JIS, so the Japanese messages read right whatever the
// console's code page is.
std::unique_ptr<ByteDevice> standard_device(DWORD which);

}  // namespace dravix::win

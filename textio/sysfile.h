// The plain-handle driver: text streams over an OS handle.
#pragma once

#include <cstdint>

#include "textio/text.h"

std::int16_t FILEOPENFUNC(TEXT& T);
std::int16_t FILEREADFUNC(TEXT& T);
std::int16_t FILEWRITEFUNC(TEXT& T);
std::int16_t FILECLOSEFUNC(TEXT& T);

std::int32_t DO_WRITE_TEXT(THANDLE H, const WIDECHAR* ADDR, std::int32_t LEN, TFILEENCODING ENCODING);
std::int32_t DO_READ_TEXT(THANDLE H, WIDECHAR* ADDR, std::int32_t LEN, TFILEENCODING ENCODING);
bool DO_ISDEVICE(THANDLE HANDLE);
void DO_CLOSE(THANDLE HANDLE);
void ERRNO2INOUTRES();

// Forgets the cut-off UTF-8 sequence a redirected standard input's last read
// left for the next (for reset_io_state).
void clear_pending_utf8();

// ERRNO := the failed OS call's error code, then ERRNO2INOUTRES.
void take_os_error();

// Gives the open stream T the driver's operations for its MODE: read for
// input, write otherwise, and the write at every statement's end where the
// handle is an interactive device.
void install_file_driver(TEXT& T);

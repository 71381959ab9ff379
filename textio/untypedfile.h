// Untyped files: a file of fixed-size records read and positioned by record
// number, as the backtrace service reads the program's own executable. Each
// operation leaves its outcome in INOUTRES; while a code is pending every
// operation but ASSIGN does nothing.
#pragma once

#include <cstdint>

#include "textio/text_driver.h"

constexpr int FILERECNAMELENGTH = 256;

struct FILEREC {
    THANDLE HANDLE;
    std::int32_t MODE;    // FMCLOSED, FMINPUT, FMOUTPUT or FMINOUT
    std::int32_t RECSIZE; // bytes per record, set by RESET
    WIDECHAR NAME[FILERECNAMELENGTH];
};

// Open mode used by RESET: the low two bits choose the access (0 read,
// 1 write, 2 read and write), the sharing bits 16 deny all, 32 deny write,
// 48 deny read, 64 deny none. 0 in the sharing bits denies writes.
extern std::uint8_t FILEMODE;

// Binds F to the path P (8-bit text, converted through the ANSI code page);
// the file is closed, whatever it was before.
void ASSIGN(FILEREC& F, const char* P);

// Opens the existing file for the access FILEMODE gives, with records of L
// bytes. An open F is closed first.
void RESET(FILEREC& F, std::int32_t L);

// Size of the file in whole records; 0 after a failure.
std::int64_t FILESIZE(FILEREC& F);

// Goes to record number N (0 is the first).
void SEEK(FILEREC& F, std::int64_t N);

// Reads COUNT records into BUF. Without RESULT a short read is I/O result 100;
// with it RESULT is the number of whole records read and a short read is no
// error.
void BLOCKREAD(FILEREC& F, void* BUF, std::int64_t COUNT);
void BLOCKREAD(FILEREC& F, void* BUF, std::int64_t COUNT, std::int64_t& RESULT);

void CLOSE(FILEREC& F);

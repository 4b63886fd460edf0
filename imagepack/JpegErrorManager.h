#pragma once
// libjpeg reports fatal errors through error_exit, which must not return: the codec's callers
// jump back to their setjmp instead of the library's default exit(), and stay silent.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct TJpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] inline void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

inline void JpegSilentMessage(j_common_ptr) {}

// The few system calls the libc still makes in the page (standard error, an
// abort, the start-up's environment), answered inside the module, so that the
// page's script imports nothing but the memory-growth notice.
#include <wasi/api.h>

#include <string.h>

extern "C" {

// Standard output and error: the page has no console for them.
__wasi_errno_t __wasi_fd_write(__wasi_fd_t, const __wasi_ciovec_t* iovs, size_t count, __wasi_size_t* done) {
    *done = 0;
    for (size_t i = 0; i < count; ++i) *done += __wasi_size_t(iovs[i].buf_len);
    return 0;
}

__wasi_errno_t __wasi_fd_close(__wasi_fd_t) { return 0; }

__wasi_errno_t __wasi_fd_seek(__wasi_fd_t, __wasi_filedelta_t, __wasi_whence_t, __wasi_filesize_t*) {
    return __WASI_ERRNO_SPIPE;
}

__wasi_errno_t __wasi_environ_sizes_get(__wasi_size_t* count, __wasi_size_t* bytes) {
    *count = 0;
    *bytes = 0;
    return 0;
}

__wasi_errno_t __wasi_environ_get(uint8_t**, uint8_t*) { return 0; }

_Noreturn void __wasi_proc_exit(__wasi_exitcode_t) { __builtin_trap(); }

}  // extern "C"

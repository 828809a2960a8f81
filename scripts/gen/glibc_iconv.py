"""Decoding through the C library's iconv (ctypes), not Python's own codecs, so that a
generated table follows the same converter the programs use at run time.

    import glibc_iconv
    glibc_iconv.decode(b"\\xb0\\xa1", "GB18030")   # "啊", or None where iconv refuses
"""

import ctypes
import ctypes.util
import errno

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]

_FAILED = ctypes.c_size_t(-1).value


class Converter:
    """One iconv descriptor from `encoding` to UTF-8, reset before each call."""

    def __init__(self, encoding):
        handle = _libc.iconv_open(b"UTF-8", encoding.encode())
        if handle is None or handle == _FAILED:
            raise OSError(ctypes.get_errno(), f"iconv_open: {encoding}")
        self._handle = handle

    def close(self):
        if self._handle is not None:
            _libc.iconv_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def decode(self, data):
        """The text of `data`, or None where iconv refuses or leaves it incomplete."""
        _libc.iconv(self._handle, None, None, None, None)
        src = ctypes.create_string_buffer(bytes(data), len(data))
        out = ctypes.create_string_buffer(8 * len(data) + 16)
        src_ptr = ctypes.c_char_p(ctypes.addressof(src))
        out_ptr = ctypes.c_char_p(ctypes.addressof(out))
        src_left = ctypes.c_size_t(len(data))
        out_left = ctypes.c_size_t(len(out))
        ctypes.set_errno(0)
        r = _libc.iconv(self._handle, ctypes.byref(src_ptr), ctypes.byref(src_left),
                        ctypes.byref(out_ptr), ctypes.byref(out_left))
        if r == _FAILED or src_left.value:
            if ctypes.get_errno() not in (0, errno.EILSEQ, errno.EINVAL):
                raise OSError(ctypes.get_errno(), "iconv")
            return None
        # Flush any shift state.
        _libc.iconv(self._handle, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
        return out.raw[:len(out) - out_left.value].decode("utf-8")


def decode(data, encoding):
    with Converter(encoding) as c:
        return c.decode(data)

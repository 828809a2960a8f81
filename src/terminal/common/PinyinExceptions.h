#pragma once
// The generated pinyin-initials entries (PinyinExceptions.cpp, made by
// generate_pinyin_exceptions.py): hanzi whose initials the position of their GB 2312 code
// does not give. Read only by the letter table of PinyinInitials.cpp.

#include <cstddef>
#include <cstdint>

struct PinyinException {
    uint16_t codePoint;
    const char* letters;   // one to three capitals, the first reading's first
};

extern const PinyinException kPinyinExceptions[];
extern const size_t kPinyinExceptionCount;

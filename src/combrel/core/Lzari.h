#pragma once
// LZARI (LZSS with adaptive arithmetic coding) over memory buffers: compressed host-reply
// payloads. The stream is the uncompressed length (4 bytes, little-endian) followed by the
// coded bits, most significant bit of each byte first. One object per payload; its state
// (ring buffer, match trees, frequency tables) lives inside it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LZARI {
public:
    // A stated length above this is refused rather than allocated.
    static constexpr uint32_t kMaxUncompressed = 16u * 1024 * 1024;

    LZARI();
    virtual ~LZARI() = default;
    LZARI(const LZARI&) = delete;
    LZARI& operator=(const LZARI&) = delete;

    // True with the output in out/outLength, owned by this object until Release or the next
    // call; a zero byte follows it, not counted. False with `Error()` set and no output:
    // "Read Error" for fewer than 4 bytes, "Length Error" for a stated length above the
    // limit, "Data Error" for a stream that ends before the stated length is produced.
    // Never reads past `length` bytes of `in`.
    bool UnCompress(const uint8_t* in, size_t length, const uint8_t*& out, size_t& outLength);
    bool Compress(const uint8_t* in, size_t length, const uint8_t*& out, size_t& outLength);

    void Release();
    const std::string& Error() const { return m_error; }

private:
    static constexpr int N = 4096;
    static constexpr int F = 60;
    static constexpr int THRESHOLD = 2;
    static constexpr int NIL = N;
    static constexpr uint32_t M = 15;
    static constexpr uint32_t Q1 = 1u << M;
    static constexpr uint32_t Q2 = 2 * Q1;
    static constexpr uint32_t Q3 = 3 * Q1;
    static constexpr uint32_t Q4 = 4 * Q1;
    static constexpr uint32_t MAX_CUM = Q1 - 1;
    static constexpr int N_CHAR = 256 - THRESHOLD + F;

    void Reset();
    void StartModel();
    void UpdateModel(int sym);
    void InitTree();
    void InsertNode(int r);
    void DeleteNode(int p);

    void PutBit(int bit);
    void FlushBitBuffer();
    void Output(int bit);
    void EncodeInterval(const uint32_t* cum, int upper);
    void EncodeChar(int ch);
    void EncodePosition(int position);
    void EncodeEnd();

    int GetBit();
    int BinarySearchSym(uint32_t x) const;
    int BinarySearchPos(uint32_t x) const;
    void StartDecode();
    void DecodeInterval(const uint32_t* cum, int upper);
    int DecodeChar();
    int DecodePosition();

    // Coder state.
    uint32_t m_low = 0, m_high = Q4, m_value = 0;
    int m_shifts = 0;
    int m_charToSym[N_CHAR];
    int m_symToChar[N_CHAR + 1];
    uint32_t m_symFreq[N_CHAR + 1];
    uint32_t m_symCum[N_CHAR + 1];
    uint32_t m_positionCum[N + 1];

    uint8_t m_textBuf[N + F - 1];
    int m_matchPosition = 0, m_matchLength = 0;
    int m_lson[N + 1], m_rson[N + 257], m_dad[N + 1];

    // Bit input and output.
    const uint8_t* m_in = nullptr;
    size_t m_inLength = 0;
    size_t m_inPos = 0;
    uint64_t m_bitsRead = 0;
    uint32_t m_getBuffer = 0, m_getMask = 0;
    uint32_t m_putBuffer = 0, m_putMask = 128;

    std::vector<uint8_t> m_out;
    std::string m_error;
};

#pragma once
// The 1024-byte MRC header shared by the image, stack and volume readers and
// writers. In memory its numeric fields (bytes 0-223) are in host order; the
// swapped flag says whether the file's order differs from the host's.
#include <QString>
#include <cstdint>

class TMRCHeader {
public:
    TMRCHeader();  // the default header of this host

    bool swapped = false;
    unsigned char bytes[1024];

    // Reads the first 1024 bytes; an unopenable file shows "Unable to open %s".
    bool Read(const QString& path);
    // The same without any alert: the reason goes to `error`.
    bool Read(const QString& path, QString& error);
    // Takes a header from memory (at least 1024 bytes), deciding its byte order.
    bool SetFromFileBytes(const unsigned char* data);
    // Bytes as they go into a file written by this host.
    const unsigned char* FileBytes() const { return bytes; }

    std::int32_t Int(int word) const;
    void SetInt(int word, std::int32_t v);
    float Float(int word) const;
    void SetFloat(int word, float v);

    std::int32_t nx() const { return Int(0); }
    std::int32_t ny() const { return Int(1); }
    std::int32_t nz() const { return Int(2); }
    std::int32_t mode() const { return Int(3); }
    float xlen() const { return Float(10); }
    float ylen() const { return Float(11); }
    float zlen() const { return Float(12); }
    std::int32_t nsymbt() const { return Int(23); }
    std::int32_t labelCount() const { return Int(55); }
    void SetSizes(std::int32_t x, std::int32_t y, std::int32_t z);  // nx..nz and mx..mz
    void SetCell(float x, float y, float z);
    void SetStatistics(float minimum, float maximum, float mean, float rms);

    // Bytes of one stored value of an MRC mode (0 for modes not read here).
    static int ModeBytes(std::int32_t mode);
    // Pixel data type a mode becomes (mode 3, int16 pairs, becomes complex float).
    static int ModePixelType(std::int32_t mode);
    // Sizes, mode and extended header within sane ranges (the file's length not considered).
    bool Plausible() const;
    std::int64_t DataOffset() const { return 1024 + std::int64_t(nsymbt()); }
    std::int64_t SectionBytes() const;  // -1 when the sizes are not valid
    // Checks every size against the file's length: nsections sections from the data offset.
    bool Validate(std::int64_t fileSize, QString& error) const;

    QString Label(int i) const;  // "" outside 0..9
    void SetLabel(int i, const QString& text);
    // Recognises the STEM-series labels; the wavelength is read when present.
    bool IsSTEMSeries(double* wavelength = nullptr) const;
    void SetSTEMSeries(double wavelength);

    // Machine stamps: MRC2014 marks little-endian data with 0x44 0x44 (or
    // 0x44 0x41) and big-endian data with 0x11 0x11.
    static void HostStamp(unsigned char stamp[4]);

private:
    void SwapNumericWords();
};

// Sections of an MRC file, 0 when its header cannot be read.
int GetMRCSectionCount(const QString& path);

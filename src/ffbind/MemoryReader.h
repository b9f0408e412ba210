#pragma once
// Bytes held in memory, read by the libraries as if they were a file: an I/O context with read and seek (the
// size is known). The probe opens such a reader like a file (TCustomAVProbe::OpenReader). The bytes are not
// copied: they must outlive the reader, and the reader must outlive every context that reads through it.
#include <cstddef>
#include <cstdint>

struct AVIOContext;

class TMemoryReader {
public:
  TMemoryReader(const std::uint8_t* data, std::size_t size);
  ~TMemoryReader();
  TMemoryReader(const TMemoryReader&) = delete;
  TMemoryReader& operator=(const TMemoryReader&) = delete;

  // nullptr when the context could not be made (out of memory).
  AVIOContext* Context() const { return FContext; }

private:
  static int Read(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPosition = 0;
  AVIOContext* FContext = nullptr;
};

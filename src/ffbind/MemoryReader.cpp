#include "ffbind/MemoryReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {
constexpr int BufferSize = 32768;
}

TMemoryReader::TMemoryReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(data ? size : 0) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
  if (!buffer) return;
  FContext = avio_alloc_context(buffer, BufferSize, 0, this, &TMemoryReader::Read, nullptr, &TMemoryReader::Seek);
  if (!FContext) av_free(buffer);
}

TMemoryReader::~TMemoryReader() {
  if (!FContext) return;
  // The libraries may have swapped the buffer for one of their own; the context's current one is freed.
  av_freep(&FContext->buffer);
  avio_context_free(&FContext);
}

int TMemoryReader::Read(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<TMemoryReader*>(opaque);
  if (size <= 0) return 0;
  if (self->FPosition >= self->FSize) return AVERROR_EOF;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), self->FSize - self->FPosition);
  std::memcpy(buffer, self->FData + self->FPosition, count);
  self->FPosition += count;
  return static_cast<int>(count);
}

std::int64_t TMemoryReader::Seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<TMemoryReader*>(opaque);
  const auto size = static_cast<std::int64_t>(self->FSize);
  std::int64_t base;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(self->FPosition); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) return AVERROR(EINVAL);
  // A position past the end reads as the end, as a file does; one before the start is refused.
  if (target < 0) return AVERROR(EINVAL);
  self->FPosition = static_cast<std::size_t>(std::min(target, size));
  return target;
}

#pragma once
// The player's packet queues: one per open stream, filled by the read thread, emptied by a decoder. A queue can
// also carry a flush marker (after a seek the decoder forgets what it held) and empty end-of-file packets.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "ffbind/Handles.h"

class TPacketQueue {
public:
  // What each queued packet adds to the byte count besides its data (the design's accounting constant).
  static constexpr int NodeOverhead = 72;

  // Empties the queue, clears the abort flag and puts the flush marker in first (every queue starts with one).
  void Init();
  // Takes over the packet's reference (the packet is left empty). False when the queue is aborted.
  bool Put(AVPacket* packet);
  void PutFlush();
  // Puts an empty packet (no data): the decoder gives back the pictures it still holds.
  void PutEndOfFile();
  // 1: a packet was moved into packet (isFlush tells the flush marker); 0: none waiting (not blocking);
  // -1: the queue was aborted.
  int Get(AVPacket* packet, bool& isFlush, bool block);
  void Flush();
  void Abort();
  bool Aborted() const;
  // Frees every packet when the queue is no longer used.
  void End();

  int Count() const;
  std::int64_t ByteSize() const;

private:
  struct TNode {
    TPacketPtr Packet;
    bool IsFlush = false;
  };
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TNode> FNodes;
  std::int64_t FSize = 0;
  bool FAbort = false;
};

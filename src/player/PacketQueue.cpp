/*
 * Passes packets from one thread to another in order, with one mutex guarding the list, the byte
 * count and the abort flag. Putting a node wakes a waiting Get, which moves the packet out and
 * takes off exactly what was added. After an abort, Put and Get fail until Init clears the flag.
 */
#include "player/PacketQueue.h"

void TPacketQueue::Init() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FNodes.clear();
    FSize = 0;
    FAbort = false;
  }
  // Called outside the block above because PutFlush takes the same lock.
  PutFlush();
}

bool TPacketQueue::Put(AVPacket* packet) {
  TNode node;
  node.Packet = MakePacket();
  if (!node.Packet) return false;
  av_packet_move_ref(node.Packet.get(), packet);
  std::lock_guard<std::mutex> lock(FLock);
  // The packet has already been moved into the node, so it is freed here and the caller's stays
  // empty.
  if (FAbort) return false;
  // A packet of 1000 bytes counts as 1072.
  FSize += node.Packet->size + NodeOverhead;
  FNodes.push_back(std::move(node));
  FChanged.notify_one();
  return true;
}

void TPacketQueue::PutFlush() {
  TNode node;
  node.IsFlush = true;
  std::lock_guard<std::mutex> lock(FLock);
  FSize += NodeOverhead;
  FNodes.push_back(std::move(node));
  FChanged.notify_one();
}

void TPacketQueue::PutEndOfFile() {
  TPacketPtr empty = MakePacket();
  if (empty) Put(empty.get());
}

int TPacketQueue::Get(AVPacket* packet, bool& isFlush, bool block) {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    // Tested before the list, so packets still queued are not handed out after an abort.
    if (FAbort) return -1;
    if (!FNodes.empty()) {
      TNode node = std::move(FNodes.front());
      FNodes.pop_front();
      isFlush = node.IsFlush;
      av_packet_unref(packet);
      if (node.Packet) {
        FSize -= node.Packet->size + NodeOverhead;
        av_packet_move_ref(packet, node.Packet.get());
      } else {
        FSize -= NodeOverhead;
      }
      return 1;
    }
    if (!block) return 0;
    FChanged.wait(lock);
  }
}

void TPacketQueue::Flush() {
  std::lock_guard<std::mutex> lock(FLock);
  FNodes.clear();
  FSize = 0;
}

void TPacketQueue::Abort() {
  std::lock_guard<std::mutex> lock(FLock);
  FAbort = true;
  FChanged.notify_all();
}

bool TPacketQueue::Aborted() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FAbort;
}

void TPacketQueue::End() {
  std::lock_guard<std::mutex> lock(FLock);
  FNodes.clear();
  FSize = 0;
}

int TPacketQueue::Count() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<int>(FNodes.size());
}

std::int64_t TPacketQueue::ByteSize() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FSize;
}

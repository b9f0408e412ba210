#pragma once
// RAII owners for every FFmpeg object the program keeps. No other file frees these objects by hand.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Inputs and outputs may run on our own I/O context (wide file names); closing them goes through the
// helpers of UnicodeProtocol.h, which know how to free that context too.
void CloseInputFile(AVFormatContext*& ic);
void CloseOutputFile(AVFormatContext*& oc);

namespace ffdel {
struct InputFormat { void operator()(AVFormatContext* p) const { CloseInputFile(p); } };
struct OutputFormat { void operator()(AVFormatContext* p) const { CloseOutputFile(p); } };
struct CodecContext { void operator()(AVCodecContext* p) const { avcodec_free_context(&p); } };
struct Frame { void operator()(AVFrame* p) const { av_frame_free(&p); } };
struct Packet { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct Sws { void operator()(SwsContext* p) const { sws_freeContext(p); } };
struct Swr { void operator()(SwrContext* p) const { swr_free(&p); } };
struct FilterGraph { void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); } };
struct Bsf { void operator()(AVBSFContext* p) const { av_bsf_free(&p); } };
struct AudioFifo { void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); } };
struct Dictionary { void operator()(AVDictionary* p) const { av_dict_free(&p); } };
struct BufferPool { void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); } };
struct AvFree { void operator()(void* p) const { av_free(p); } };
}  // namespace ffdel

using TInputContextPtr = std::unique_ptr<AVFormatContext, ffdel::InputFormat>;
using TOutputContextPtr = std::unique_ptr<AVFormatContext, ffdel::OutputFormat>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, ffdel::CodecContext>;
using TFramePtr = std::unique_ptr<AVFrame, ffdel::Frame>;
using TPacketPtr = std::unique_ptr<AVPacket, ffdel::Packet>;
using TSwsContextPtr = std::unique_ptr<SwsContext, ffdel::Sws>;
using TSwrContextPtr = std::unique_ptr<SwrContext, ffdel::Swr>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, ffdel::FilterGraph>;
using TBsfContextPtr = std::unique_ptr<AVBSFContext, ffdel::Bsf>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, ffdel::AudioFifo>;
using TDictionaryPtr = std::unique_ptr<AVDictionary, ffdel::Dictionary>;
// A pool stays alive until the last buffer taken from it is returned, so it may be released before them.
using TBufferPoolPtr = std::unique_ptr<AVBufferPool, ffdel::BufferPool>;
template <typename T>
using TAvBufferPtr = std::unique_ptr<T, ffdel::AvFree>;

inline TFramePtr MakeFrame() { return TFramePtr(av_frame_alloc()); }
inline TPacketPtr MakePacket() { return TPacketPtr(av_packet_alloc()); }

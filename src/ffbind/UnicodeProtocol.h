#pragma once
// Wide file names. Names handed to the libraries are 8-bit text in the system's code page; a name that cannot
// be written in it travels as "unicode:utf8:" + UTF-8 and is opened by our own I/O context instead of the
// libraries' file protocol. Every opener of the engine, the probe and the player goes through the functions
// below, so both kinds of names work everywhere.
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

inline constexpr const char* WideNamePrefix = "unicode:utf8:";

// Makes the "unicode" names known (called by the loader after binding avformat; repeated calls do nothing).
void RegisterWideNameProtocol();
bool WideNameProtocolRegistered();

// The code page of 8-bit names: by default the locale's character set at start-up ("UTF-8" on most desktops,
// where every name fits). Tests may set another ("ANSI_X3.4-1968", "ISO-8859-1").
void SetNameCodePage(const std::string& codeset);
std::string NameCodePage();

// True when the name cannot be written in the 8-bit code page (and is not a known protocol URL).
bool NeedsWideName(const std::string& name);
// The text for the libraries; throws FFmpegException when the result would not fit in 2047 bytes.
std::string LibraryNameOf(const std::string& name);
// The file name behind a library name (undoes LibraryNameOf).
std::string WideFileName(const std::string& libraryName);

// avformat_open_input with wide-name support. *ic may hold a context of the caller's (interrupt callback, flags);
// it is consumed either way, and set to the opened context on success. Result codes are the library's, except
// that a file some demuxer recognises but cannot parse gives AVERROR(EINVAL) instead of AVERROR_INVALIDDATA,
// which then only means "no demuxer knows this file" (see OpenErrorText).
int OpenInputFile(AVFormatContext** ic, const std::string& libraryName, const AVInputFormat* format,
                  AVDictionary** options);
// Gives an output context its I/O (avio_open2 or our own for wide names), unless the format needs no file.
int OpenOutputIO(AVFormatContext* oc, const std::string& libraryName, AVDictionary** options = nullptr);
// Declared in Handles.h as well: close contexts opened by the two functions above (safe on nullptr).
void CloseInputFile(AVFormatContext*& ic);
void CloseOutputFile(AVFormatContext*& oc);

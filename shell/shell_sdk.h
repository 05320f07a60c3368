// What the shell handlers need of the system's headers, and what the MinGW-w64 headers get
// wrong: four keys of the System.Audio set, which they declare with a wrong byte (0x80 where
// the system's schema has 0x70 in {64440490-4C8B-11D1-8B70-080036B11A03}).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell and imaging headers build on its types.
#include <objidl.h>
#include <propkey.h>
#include <propsys.h>
#include <propvarutil.h>
#include <thumbcache.h>
#include <wincodec.h>

namespace apeshell {

// System.Audio.ChannelCount, .Format, .SampleRate and .SampleSize as the system defines them.
inline const PROPERTYKEY kAudioChannelCount = {
    {0x64440490, 0x4c8b, 0x11d1, {0x8b, 0x70, 0x08, 0x00, 0x36, 0xb1, 0x1a, 0x03}}, 7};
inline const PROPERTYKEY kAudioFormat = {
    {0x64440490, 0x4c8b, 0x11d1, {0x8b, 0x70, 0x08, 0x00, 0x36, 0xb1, 0x1a, 0x03}}, 2};
inline const PROPERTYKEY kAudioSampleRate = {
    {0x64440490, 0x4c8b, 0x11d1, {0x8b, 0x70, 0x08, 0x00, 0x36, 0xb1, 0x1a, 0x03}}, 5};
inline const PROPERTYKEY kAudioSampleSize = {
    {0x64440490, 0x4c8b, 0x11d1, {0x8b, 0x70, 0x08, 0x00, 0x36, 0xb1, 0x1a, 0x03}}, 6};

}  // namespace apeshell

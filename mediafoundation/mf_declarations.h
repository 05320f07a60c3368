// What the Media Foundation side needs of the platform beside the MinGW-w64 headers, and the
// few declarations those headers lack (the byte stream handler's interface and three
// presentation attributes), declared here once with the platform's own identifiers.
#pragma once

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <propsys.h>

#ifndef __IMFByteStreamHandler_INTERFACE_DEFINED__
#define __IMFByteStreamHandler_INTERFACE_DEFINED__
// Creates a media source for a byte stream; the source resolver's way to a format's source.
interface DECLSPEC_UUID("bb420aa4-765b-4a1f-91fe-d6a8a143924c")
    DECLSPEC_NOVTABLE IMFByteStreamHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BeginCreateObject(IMFByteStream* pByteStream, LPCWSTR pwszURL,
                                                        DWORD dwFlags, IPropertyStore* pProps,
                                                        IUnknown** ppIUnknownCancelCookie,
                                                        IMFAsyncCallback* pCallback,
                                                        IUnknown* punkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndCreateObject(IMFAsyncResult* pResult,
                                                      MF_OBJECT_TYPE* pObjectType,
                                                      IUnknown** ppObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelObjectCreation(IUnknown* pIUnknownCancelCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxNumberOfBytesRequiredForResolution(QWORD* pqwBytes) = 0;
};
__CRT_UUID_DECL(IMFByteStreamHandler, 0xbb420aa4, 0x765b, 0x4a1f, 0x91, 0xfe, 0xd6, 0xa8, 0xa1,
                0x43, 0x92, 0x4c)
#endif

namespace apemf::mfdecl {

// The presentation descriptor's attributes that the headers lack: the file's size in bytes
// (UINT64), the audio's bitrate in bits per second (UINT32) and the content's MIME type.
constexpr GUID MF_PD_TOTAL_FILE_SIZE = {
    0x6c990d34, 0xbb8e, 0x477a, {0x85, 0x98, 0x0d, 0x5d, 0x96, 0xfc, 0xd8, 0x8a}};
constexpr GUID MF_PD_AUDIO_ENCODING_BITRATE = {
    0x6c990d35, 0xbb8e, 0x477a, {0x85, 0x98, 0x0d, 0x5d, 0x96, 0xfc, 0xd8, 0x8a}};
constexpr GUID MF_PD_MIME_TYPE = {
    0x6c990d37, 0xbb8e, 0x477a, {0x85, 0x98, 0x0d, 0x5d, 0x96, 0xfc, 0xd8, 0x8a}};

}  // namespace apemf::mfdecl

// ApePropertyHandler: the shell's property handler for .ape and .mac files. Explorer hands
// it the file as a stream (IInitializeWithStream); it reads the header and the tag once,
// keeps the properties and lets the file go, then answers IPropertyStore from them. It is
// read-only: nothing is ever written back to the file.
#pragma once

#include "shell/ape_properties.h"
#include "shell/ape_stream_handler.h"
#include "shell/shell_sdk.h"

namespace apeshell {

class ApePropertyHandler : public ApeStreamHandler,
                           public IPropertyStore,
                           public IPropertyStoreCapabilities {
public:
    // The factory template's creation function.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPropertyStore
    STDMETHODIMP GetCount(DWORD* pcProps) override;
    STDMETHODIMP GetAt(DWORD iProp, PROPERTYKEY* pkey) override;
    STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override;
    STDMETHODIMP SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) override;
    STDMETHODIMP Commit() override;

    // IPropertyStoreCapabilities
    STDMETHODIMP IsPropertyWritable(REFPROPERTYKEY key) override;

private:
    explicit ApePropertyHandler(LPUNKNOWN pUnk);
    ~ApePropertyHandler() override = default;
    HRESULT TakeFrom(qape_decoder* decoder) override;

    apeshell::PropertyValues values;  // guarded by stateLock
};

}  // namespace apeshell

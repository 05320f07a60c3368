// The whole DirectShow base-class layer in one include, for filters built on it.
#pragma once

#include "platform/dshow/am_thread.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"
#include "platform/dshow/critical_section.h"
#include "platform/dshow/enumerators.h"
#include "platform/dshow/factory.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/module_entry.h"
#include "platform/dshow/pull_input_pin.h"
#include "platform/dshow/registration.h"
#include "platform/dshow/setup.h"
#include "platform/dshow/source.h"
#include "platform/dshow/source_seeking.h"
#include "platform/dshow/source_stream.h"
#include "platform/dshow/unknown.h"

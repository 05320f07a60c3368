// The whole DirectShow base-class layer in one include, for filters built on it.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/critical_section.h"
#include "platform/com/module_state.h"
#include "platform/com/unknown.h"
#include "platform/dshow/am_thread.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"
#include "platform/dshow/enumerators.h"
#include "platform/dshow/filter_registration.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/pull_input_pin.h"
#include "platform/dshow/setup.h"
#include "platform/dshow/source.h"
#include "platform/dshow/source_seeking.h"
#include "platform/dshow/source_stream.h"

#include "StiloraKeyboard/Toolbar/Bars/testing/RecordingToolbarDelegate.h"

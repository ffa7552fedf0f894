#include "ui/Gauges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/Display.h"

// Out of line so that the vtable and type information live in one object file.
TGauge::~TGauge() = default;

namespace {
std::string OutOfRange(int64_t Low, int64_t High) {
    return "Value must be between " + std::to_string(Low) + " and " + std::to_string(High);
}
}  // namespace

TGauge::TGauge(TComponent* AOwner) : TControl(AOwner) {}

void TGauge::SetMinValue(int32_t Value) {
    if (Value == FMinValue) return;
    if (Value > FMaxValue)
        throw EInvalidOperation(
            OutOfRange(-std::numeric_limits<int32_t>::max(), int64_t(FMaxValue) - 1));
    FMinValue = Value;
    if (FProgress < Value) FProgress = Value;
    DisplayChanged(this);
}

void TGauge::SetMaxValue(int32_t Value) {
    if (Value == FMaxValue) return;
    if (Value < FMinValue)
        throw EInvalidOperation(
            OutOfRange(int64_t(FMinValue) + 1, std::numeric_limits<int32_t>::max()));
    FMaxValue = Value;
    if (FProgress > Value) FProgress = Value;
    DisplayChanged(this);
}

void TGauge::SetProgress(int32_t Value) {
    FProgress = std::clamp(Value, FMinValue, FMaxValue);
    DisplayChanged(this);
}

void TGauge::AddProgress(int32_t Value) {
    const int64_t sum = int64_t(FProgress) + Value;
    FProgress = static_cast<int32_t>(std::clamp<int64_t>(sum, FMinValue, FMaxValue));
    DisplayChanged(this);
}

int32_t TGauge::PercentDone() const {
    double range = double(FMaxValue) - double(FMinValue);
    if (range == 0) return 0;
    return static_cast<int32_t>(
        std::trunc((double(FProgress) - double(FMinValue)) * 100.0 / range));
}

#include "rtl/Exceptions.h"

#include <utility>

Exception::Exception(std::string message) : FMessage(std::move(message)) {}

// Out of line so that the vtable and type information live in one object file.
Exception::~Exception() = default;
QUILLON_EXCEPTION_CLASS_IMPL(EConvertError);
QUILLON_EXCEPTION_CLASS_IMPL(EInOutError);
QUILLON_EXCEPTION_CLASS_IMPL(EFCreateError);
QUILLON_EXCEPTION_CLASS_IMPL(EFOpenError);
QUILLON_EXCEPTION_CLASS_IMPL(EVariantError);
QUILLON_EXCEPTION_CLASS_IMPL(EVariantTypeCastError);
QUILLON_EXCEPTION_CLASS_IMPL(EVariantOverflowError);
QUILLON_EXCEPTION_CLASS_IMPL(EVariantBadIndexError);
QUILLON_EXCEPTION_CLASS_IMPL(EDatabaseError);
QUILLON_EXCEPTION_CLASS_IMPL(EIntOverflow);
QUILLON_EXCEPTION_CLASS_IMPL(EMathError);
QUILLON_EXCEPTION_CLASS_IMPL(EInvalidOp);
QUILLON_EXCEPTION_CLASS_IMPL(EListError);
QUILLON_EXCEPTION_CLASS_IMPL(EArgumentException);
QUILLON_EXCEPTION_CLASS_IMPL(EAbort);

#include "remote/OleErrors.h"

QUILLON_EXCEPTION_CLASS_IMPL(EOleError);

EOleSysError::EOleSysError(std::string Message, int32_t ErrorCode)
    : EOleError(std::move(Message)), FErrorCode(ErrorCode) {}

EOleException::EOleException(std::string Message, int32_t ErrorCode, std::string Source)
    : EOleSysError(std::move(Message), ErrorCode), FSource(std::move(Source)) {}

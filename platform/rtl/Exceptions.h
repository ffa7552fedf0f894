#pragma once
// The run time's exception classes. Every failure of the system is raised as
// one of these; the message is the system's own text, character for character.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override;

    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The class name as the platform reports it ("Exception", "EConvertError", ...).
    virtual std::string ClassName() const { return "Exception"; }

private:
    std::string FMessage;
};

// Each class's destructor is defined once, with QUILLON_EXCEPTION_CLASS_IMPL in
// its layer's source: its vtable and type information then live in the
// platform library alone, so a library over it catches the same type.
#define QUILLON_EXCEPTION_CLASS(Name, Base)                      \
    class Name : public Base {                                   \
    public:                                                      \
        using Base::Base;                                        \
        ~Name() override;                                        \
        std::string ClassName() const override { return #Name; } \
    }
#define QUILLON_EXCEPTION_CLASS_IMPL(Name) Name::~Name() = default

// Conversion of text to numbers or dates, and date or time encoding.
QUILLON_EXCEPTION_CLASS(EConvertError, Exception);
// Files: creation, reading and writing.
QUILLON_EXCEPTION_CLASS(EInOutError, Exception);
QUILLON_EXCEPTION_CLASS(EFCreateError, EInOutError);
QUILLON_EXCEPTION_CLASS(EFOpenError, EInOutError);
// Variants: conversions between kinds and invalid operations.
QUILLON_EXCEPTION_CLASS(EVariantError, Exception);
QUILLON_EXCEPTION_CLASS(EVariantTypeCastError, EVariantError);
QUILLON_EXCEPTION_CLASS(EVariantOverflowError, EVariantError);
QUILLON_EXCEPTION_CLASS(EVariantBadIndexError, EVariantError);
// Datasets and database connections.
QUILLON_EXCEPTION_CLASS(EDatabaseError, Exception);
// Arithmetic and range failures, list indexes.
QUILLON_EXCEPTION_CLASS(EIntOverflow, Exception);
// Floating-point failures: a float that is not a number, or too large for the
// integer it is turned into.
QUILLON_EXCEPTION_CLASS(EMathError, Exception);
QUILLON_EXCEPTION_CLASS(EInvalidOp, EMathError);
QUILLON_EXCEPTION_CLASS(EListError, Exception);
QUILLON_EXCEPTION_CLASS(EArgumentException, Exception);
// Silent abort: shown by nobody.
QUILLON_EXCEPTION_CLASS(EAbort, Exception);

#pragma once
// The run time's shared formatting service: number patterns, the general float
// text, integer and float text conversions and the printf-like Format.
// Floats are formatted from the widest float (long double, 80-bit extended).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "FormatSettings.h"

// Integers.
std::string IntToStr(int64_t Value);
std::string UIntToStr(uint64_t Value);
std::string IntToHex(int64_t Value, int Digits);
// Raise EConvertError "'<text>' is not a valid integer value". Accept
// surrounding blanks, a sign and "$"/"0x" hexadecimal, as the platform does.
int32_t StrToInt(const std::string& S);
int64_t StrToInt64(const std::string& S);
int32_t StrToIntDef(const std::string& S, int32_t Default);
int64_t StrToInt64Def(const std::string& S, int64_t Default);
bool TryStrToInt(const std::string& S, int32_t& Value);
bool TryStrToInt64(const std::string& S, int64_t& Value);

// Floats to integers, cut toward zero as the platform's Trunc does. A value
// that is not a number or lies outside the 64-bit range raises EInvalidOp
// "Invalid floating point operation".
int64_t Trunc(long double X);

// Floats. Reading accepts the settings' decimal separator, a sign, an exponent
// and surrounding blanks; no thousands separators. Raise EConvertError
// "'<text>' is not a valid floating point value".
long double StrToFloat(const std::string& S, const TFormatSettings& Settings);
long double StrToFloat(const std::string& S);
long double StrToFloatDef(const std::string& S, long double Default);
bool TryStrToFloat(const std::string& S, long double& Value, const TFormatSettings& Settings);
bool TryStrToFloat(const std::string& S, long double& Value);
bool TryStrToFloat(const std::string& S, double& Value);

// The general float text: up to 15 significant digits, no trailing zeros,
// scientific notation ("1E15", "1,5E-6") when the magnitude is below 0.00001
// or the integer digits exceed 15, as the platform writes it; "NAN", "INF", "-INF".
std::string FloatToStr(long double Value, const TFormatSettings& Settings);
std::string FloatToStr(long double Value);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& Settings);
std::string FloatToStrF(long double Value, TFloatFormat Format, int Precision, int Digits);

// Number patterns: "0" digit, "#" optional digit, "." decimal point, ","
// thousands grouping, "E+"/"E-"/"e+"/"e-" exponent, quoted literals, other
// characters literal, up to three ";" sections (positive, negative, zero).
// Halves are rounded away from zero. An empty pattern gives the general text.
std::string FormatFloat(std::string_view Format, long double Value,
                        const TFormatSettings& Settings);
std::string FormatFloat(std::string_view Format, long double Value);

// An argument of Format: integer, float, text, or a character.
struct TVarRec {
    enum class Kind { Integer, UInteger, Float, String, Char };
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    long double f = 0;
    std::string s;

    TVarRec(int v) : kind(Kind::Integer), i(v) {}
    TVarRec(long v) : kind(Kind::Integer), i(v) {}
    TVarRec(long long v) : kind(Kind::Integer), i(v) {}
    TVarRec(unsigned v) : kind(Kind::UInteger), u(v) {}
    TVarRec(unsigned long v) : kind(Kind::UInteger), u(v) {}
    TVarRec(unsigned long long v) : kind(Kind::UInteger), u(v) {}
    TVarRec(short v) : kind(Kind::Integer), i(v) {}
    TVarRec(unsigned short v) : kind(Kind::UInteger), u(v) {}
    TVarRec(double v) : kind(Kind::Float), f(v) {}
    TVarRec(long double v) : kind(Kind::Float), f(v) {}
    TVarRec(const char* v) : kind(Kind::String), s(v ? v : "") {}
    TVarRec(std::string v) : kind(Kind::String), s(std::move(v)) {}
    TVarRec(std::string_view v) : kind(Kind::String), s(v) {}
    TVarRec(char v) : kind(Kind::Char), s(1, v) {}
};

// The platform's Format: %d %u %x %e %f %g %n %m %s %%, with index ("%0:s"),
// "-" left alignment, width and precision ("%.3d" pads integers with zeros,
// "%.2f" fixes decimals, "%.5s" cuts texts), "*" taken from the arguments.
// A mismatch raises EConvertError "Format '<fmt>' invalid or incompatible with argument".
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args,
                   const TFormatSettings& Settings);
std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args);

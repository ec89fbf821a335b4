// Basic Mac scalar types, status codes and Pascal strings shared by every stand-in framework.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Defines plain C aliases, two coordinate structs and an enum of status codes, with no functions
// or state. Each status code but noErr is negative, so comparing with zero tells success from
// failure.
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;

typedef unsigned char Boolean;
typedef UInt8 Byte;
typedef SInt8 SignedByte;
typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;

typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef UInt16 UniChar;
typedef unsigned long UniCharCount;
typedef UInt32 UTF32Char;
typedef SInt16 ScriptCode;
typedef SInt16 LangCode;
typedef SInt16 RegionCode;

// Pascal strings: the first byte is the length, at most 255 bytes follow.
typedef unsigned char Str255[256];
// The array is one byte longer than the text it can hold: 64 bytes are the length byte plus 63
// characters.
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char Str15[16];
typedef unsigned char* StringPtr;
typedef StringPtr* StringHandle;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;
typedef const unsigned char* ConstStr63Param;
typedef const unsigned char* ConstStr31Param;

// The vertical coordinate comes first, so the initialiser {10, 20} means 10 down and 20 across.
typedef struct Point
{
    short v;
    short h;
} Point;

// Initialisers run top, left, bottom, right, so y values come before x values.
typedef struct Rect
{
    short top;
    short left;
    short bottom;
    short right;
} Rect;

// Common status codes.
enum
{
    noErr = 0,
    unimpErr = -4,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    userCanceledErr = -128,
    fnfErr = -43
};

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

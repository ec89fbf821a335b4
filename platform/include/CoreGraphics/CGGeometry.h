// Geometry records of Core Graphics.
#pragma once

// Double-precision value records for points, sizes and rectangles, passed by copy; the inline
// makers store their arguments unchanged, negative or non-finite ones included.
typedef double CGFloat;

typedef struct CGPoint
{
    CGFloat x;
    CGFloat y;
} CGPoint;

typedef struct CGSize
{
    CGFloat width;
    CGFloat height;
} CGSize;

typedef struct CGRect
{
    CGPoint origin;
    CGSize size;
} CGRect;

static inline CGPoint CGPointMake(CGFloat x, CGFloat y)
{
    CGPoint p = {x, y};
    return p;
}

static inline CGSize CGSizeMake(CGFloat width, CGFloat height)
{
    CGSize s = {width, height};
    return s;
}

static inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
    // Filled by position: swapping origin and size in CGRect would still compile but exchange
    // their values.
    CGRect r = {{x, y}, {width, height}};
    return r;
}

// Special functions and random numbers. Library errors (a domain error, a
// result beyond single precision) end the script with a message naming the
// built-in instead of escaping as C++ exceptions.
#include "core/numerics/NumericHelpers.h"
#include "core/numerics/Random.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <initializer_list>
#include <boost/math/special_functions/airy.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/binomial.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/special_functions/legendre.hpp>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace ScriptBuiltinsSpecialRows {

// Runs a library evaluation; its exceptions and results beyond single
// precision become the built-in's error.
// A NaN among the inputs gives NaN at once, and an infinite one is refused:
// some series of the library iterate to their limit on either (seconds for a
// Bessel function).
template <class F> int LibraryValue(const char* function, F f, std::initializer_list<double> inputs = {})
{
    // Inputs are judged in list order and the first special one decides: for gammap a NaN a with
    // an infinite z gives NaN, while an infinite a with a NaN z is refused.
    for (const double input : inputs) {
        if (std::isnan(input))
            return BuiltinReturnNumber(std::nan(""));
        if (std::isinf(input))
            BuiltinError(QStringLiteral("%1: the arguments must be finite").arg(QLatin1String(function)));
    }
    // Both start in the state of no failure, so the code after the try block can tell a completed
    // evaluation from one that threw.
    double v = 0;
    QString failure;
    try {
        v = f();
    } catch (const std::exception& e) {
        // The message is kept here and reported after the handler, so a thrown error and an
        // oversized result go through the same BuiltinError call.
        failure = QString::fromLatin1(e.what());
    }
    // The library works in double, but script numbers are single precision: a finite 1e42 would
    // not fit and becomes an error. An infinity or NaN that f itself returns is not caught by this
    // test and is passed on as the value.
    if (failure.isEmpty() && std::isfinite(v) && std::fabs(v) > double(FLT_MAX))
        failure = QStringLiteral("the result is too large");
    if (!failure.isEmpty())
        BuiltinError(QStringLiteral("%1: %2").arg(QLatin1String(function), failure));
    return BuiltinReturnNumber(v);
}

// Exactly a number (type 4), as the single-argument functions ask: an int
// variable is refused too, although its value reads as a number.
float ExactNumber(TScriptBuiltinCall& call, const TScriptArguments& args, int i, const char* typeMessage)
{
    // The variable behind the argument is looked up because the argument's own type may already
    // read as a number when the variable was declared int.
    const TScriptVariable* named = call.BareVariable(i);
    // The count is tested first, so args[i] is not read when the argument is missing; a missing
    // argument gets the same message as a wrong type.
    if (i >= args.Count() || args[i].Type() != kScriptNumber || (named && named->Type() == kScriptInt))
        BuiltinError(QLatin1String(typeMessage));
    return args[i].NumberValue();
}

// The lenient counterpart of ExactNumber: it takes whatever IsScalarType accepts, int variables
// included. It makes no count test, so callers must have settled the number of arguments before
// calling it.
float AnyNumber(const TScriptArguments& args, int i, const char* typeMessage)
{
    if (!IsScalarType(args[i].Type()))
        BuiltinError(QLatin1String(typeMessage));
    return GetNumberArgument(args[i]);
}

// An order for the library: truncated, within what its integer takes.
int Order(float n, const char* function)
{
    // This must come before the cast, because converting a NaN, an infinity or a value outside the
    // range of int is undefined in C++. The limit applies to the untruncated value, so 10000.5 is
    // refused although it would truncate to 10000.
    if (!std::isfinite(n) || std::fabs(n) > 10000.0f)
        BuiltinError(QStringLiteral("%1: the order must be a number between -10000 and 10000").arg(QLatin1String(function)));
    // Truncation goes toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    return int(std::trunc(n));
}

// One-argument functions of the C library (results as it gives them).
int OneArgument(TScriptBuiltinCall& call, const char* countMessage, const char* typeMessage, double (*f)(double))
{
    // The result of f goes straight to the script without LibraryValue, so an infinity or NaN from
    // the C library becomes the value and does not end the script.
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QLatin1String(countMessage));
    return BuiltinReturnNumber(f(ExactNumber(call, args, 0, typeMessage)));
}

// The radial image of a spherical Bessel function: (n, size [, rmin = 0] [, rmax = 10]).
// A negative order leaves an image of zeros; a missing size fails the number check.
int RadialImage(TScriptBuiltinCall& call, const TScriptArguments& args, bool firstKind, int order,
                const char* orderMessage)
{
    // This upper limit concerns images; callers that return a single number decide for themselves
    // which orders they take. The message comes from the caller so that it names the right
    // built-in.
    if (order > 3)
        BuiltinError(QLatin1String(orderMessage));
    // A fractional size is cut, so 64.9 gives a 64 by 64 image. The value stays a float until
    // BuiltinCheckImageSize has seen it, and the conversion to int comes after that check.
    const float size = std::trunc(BuiltinNumber(args, 1));
    const float rmin = args.Count() > 2 ? BuiltinFiniteNumber(args, 2, "Bessel image", "rmin") : 0.0f;
    const float rmax = args.Count() > 3 ? BuiltinFiniteNumber(args, 3, "Bessel image", "rmax") : 10.0f;
    BuiltinCheckImageSize(call, size, size, "Bessel image");
    // Nothing here deletes the image; it is handed over by BuiltinReturnImage at the end. The
    // argument checks that can stop the script come before this allocation.
    auto* image = new TImage(int(size), int(size), kPixelFloat32);
    if (firstKind)
        image->FillSphericalBesselJ(order, rmin, rmax);
    else
        image->FillSphericalBesselY(order, rmin, rmax);
    // Reported after the last pixel is written, so that what is derived from the pixels does not
    // date from the empty image.
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image);
}

// One argument gives the value J0(x); any other count is read as the image form, whose first
// argument is an order.
int BesselJ0(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(4);
    if (args.Count() == 1)
        return BuiltinReturnNumber(::j0(ExactNumber(call, args, 0, "Wrong type of argument to BesselJ0(number)")));
    const int n = Order(BuiltinNumber(args, 0), "BesselJ0");
    // An order up to 3 is replaced by 0, since this built-in draws order 0. A larger one is passed
    // on unchanged just so that RadialImage refuses it: 2 draws order 0, 4 stops with the message.
    return RadialImage(call, args, true, n > 3 ? n : 0,
                       "Only order up to 3 for BesselJ0(number sizeOfImage [, number rmin = 0 ] [, number rmax = 10])");
}

int BesselJ1(TScriptBuiltinCall& c)
{
    return OneArgument(c, "Wrong number of arguments to BesselJ1(number)", "Wrong type of argument to BesselJ1(number)",
                       [](double x) { return ::j1(x); });
}
// The C library gives negative infinity for Y0 at 0, and that value reaches the script.
int BesselY0(TScriptBuiltinCall& c)
{
    return OneArgument(c, "Wrong number of arguments to BesselY0(number)", "Wrong type of argument to BesselY0(number)",
                       [](double x) { return ::y0(x); });
}
int BesselY1(TScriptBuiltinCall& c)
{
    return OneArgument(c, "Wrong number of arguments to BesselY1(number)", "Wrong type of argument to BesselY1(number)",
                       [](double x) { return ::y1(x); });
}
// The cast picks the single precision tgamma. It overflows to infinity soon after 35: gamma(35) is
// about 2.95e38 and still fits, gamma(36) is about 1.03e40 and does not.
int Gamma(TScriptBuiltinCall& c)
{
    return OneArgument(c, "Wrong number of arguments to Gamma(number)", "Wrong type of argument to Gamma(number)",
                       [](double x) { return double(std::tgamma(float(x))); });
}
// The logarithm stays finite where Gamma overflows: at 36 it is about 92.1. The C function takes
// the logarithm of the absolute value, so the sign of gamma is lost for negative arguments.
int LogGamma(TScriptBuiltinCall& c)
{
    return OneArgument(c, "Wrong number of arguments to LogGamma(number)", "Wrong type of argument to LogGamma(number)",
                       [](double x) { return double(std::lgamma(float(x))); });
}
int Erf(TScriptBuiltinCall& c)
{
    return OneArgument(c, "Wrong number of arguments to erf(number)", "Wrong type of argument to erf(number)",
                       [](double x) { return double(std::erf(float(x))); });
}
// Has its own function because 1 - erf(x) loses its digits for large x: at 5 erfc is about
// 1.5e-12, while the single precision difference is 0.
int Erfc(TScriptBuiltinCall& c)
{
    return OneArgument(c, "Wrong number of arguments to erfc(number)", "Wrong type of argument to erfc(number)",
                       [](double x) { return double(std::erfc(float(x))); });
}

// Cylindrical J_n and Y_n of a number, or the radial image of the spherical one.
int BesselN(TScriptBuiltinCall& call, bool firstKind)
{
    TScriptArguments& args = call.Arguments(4);
    const char* orderMessage = firstKind ? "Only order up to 3 for Image BesselJN(number n, number sizeOfImage [, number "
                                           "rmin = 0 ] [, number rmax = 10])"
                                         : "Only order up to 3 for Image BesselYN(number n, number sizeOfImage [, number "
                                           "rmin = 0 ] [, number rmax = 10])";
    // Two arguments mean order and x, not order and size: besselj(1, 64) is the number J_1(64),
    // and the image form needs at least rmin as well, as in besselj(1, 64, 0). The first kind
    // insists on an exact number for the order.
    if (args.Count() == 2 && firstKind) {
        const float n = ExactNumber(call, args, 0, "Wrong type of argument to BesselJN(number n, number argument)");
        return BuiltinReturnNumber(::jn(Order(n, "BesselJN"), BuiltinNumber(args, 1)));
    }
    // The second kind accepts any scalar for both arguments, int variables included, and limits
    // the order to 3 even for a single number, which the first kind does not.
    if (args.Count() == 2) {
        const float n = AnyNumber(args, 0, "Arguments to BesselYN/legendre(int n, number x) must be numbers");
        const float x = AnyNumber(args, 1, "Arguments to BesselYN/legendre(int n, number x) must be numbers");
        const int order = Order(n, "BesselYN");
        if (order > 3)
            BuiltinError(QLatin1String(orderMessage));
        return BuiltinReturnNumber(::yn(order, x));
    }
    return RadialImage(call, args, firstKind, Order(BuiltinNumber(args, 0), firstKind ? "BesselJN" : "BesselYN"),
                       orderMessage);
}

int BesselJ(TScriptBuiltinCall& c) { return BesselN(c, true); }
int BesselY(TScriptBuiltinCall& c) { return BesselN(c, false); }

// The same argument forms as BesselN, but the number form is spherical too, and its order is
// bounded just by Order, not by the image limit of 3.
int Spherical(TScriptBuiltinCall& call, bool firstKind)
{
    const char* name = firstKind ? "SphericalBesselJ" : "SphericalBesselY";
    TScriptArguments& args = call.Arguments(4);
    // The text is kept in a named variable because constData() points into it; the pointer must
    // stay valid while ExactNumber uses it.
    const QByteArray typeMessage = QByteArray("Wrong type of argument to ") + name +
                                   "(number n, number sizeOfImage [, number rmin = 0 ] [, number rmax = 10])";
    const int n = Order(ExactNumber(call, args, 0, typeMessage.constData()), name);
    if (args.Count() == 2) {
        const double x = BuiltinNumber(args, 1);
        return BuiltinReturnNumber(firstKind ? SphericalBesselJ(n, x) : SphericalBesselY(n, x));
    }
    const QByteArray orderMessage =
        QByteArray("Only order up to 3 for image ") + name + "(number n, number sizeOfImage, number rmin, number rmax)";
    return RadialImage(call, args, firstKind, n, orderMessage.constData());
}

int SphericalJ(TScriptBuiltinCall& c) { return Spherical(c, true); }
int SphericalY(TScriptBuiltinCall& c) { return Spherical(c, false); }

int AiryAi(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "airyai(number x))");
    const double x = AnyNumber(args, 0, "Argument to airyai(number x) must be a number)");
    // x is also given as an input, so a NaN comes back as NaN and an infinity is refused before
    // the library starts.
    return LibraryValue("airyai", [x] { return boost::math::airy_ai(x); }, {x});
}

int AiryBi(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "airybi(number x))");
    const float x = AnyNumber(args, 0, "Argument to airybi(number x) must be a number)");
    // Written as a negated comparison so that a NaN, which compares false, is refused here as
    // well; airyai returns NaN in that case.
    if (!(x < 4.0f))
        BuiltinError(QStringLiteral("Argument to airybi(number x) must be less than 4)"));
    // x is a float here, so the library's result is single precision and is widened to double for
    // LibraryValue.
    return LibraryValue("airybi", [x] { return double(boost::math::airy_bi(x)); });
}

int BesselI(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "'number BesselI(int n, number argument)");
    const int n = Order(AnyNumber(args, 0, "Arguments to BesselI(int n, number x) must be numbers"), "BesselI");
    const double x = AnyNumber(args, 1, "Arguments to BesselI(int n, number x) must be numbers");
    // I_n grows exponentially, so the single precision limit is met early: I_0(100) is about
    // 1.07e42, above the 3.4e38 of a float, and ends with the message that the result is too
    // large.
    return LibraryValue("BesselI", [n, x] { return boost::math::cyl_bessel_i(n, x); }, {x});
}

int BesselK(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "'number BesselK(int n, number argument)'");
    const int n = Order(AnyNumber(args, 0, "Arguments to BesselK(int n, number x) must be numbers"), "BesselK");
    const double x = AnyNumber(args, 1, "Arguments to BesselK(int n, number x) must be numbers");
    // K_n is defined for positive x. At zero or below the library throws, and LibraryValue turns
    // that into the error of this built-in.
    return LibraryValue("BesselK", [n, x] { return boost::math::cyl_bessel_k(n, x); }, {x});
}

// P and Q are the lower and upper regularized functions, with P + Q = 1. Each has its own library
// call because subtracting from 1 would lose the digits of a small value.
int IncompleteGamma(TScriptBuiltinCall& call, bool lower)
{
    const char* name = lower ? "gammap" : "gammaq";
    const QByteArray usage = QByteArray(name) + "(number a, number z))";
    TScriptArguments& args = BuiltinArguments(call, 2, 2, usage.constData());
    const QByteArray typeMessage = QByteArray("Arguments to ") + name + "(number a, number z) must be numbers)";
    const double a = AnyNumber(args, 0, typeMessage.constData());
    const double z = AnyNumber(args, 1, typeMessage.constData());
    // A NaN passes this comparison and comes back as NaN from LibraryValue. Zero also goes on, and
    // the library decides about it.
    if (a < 0)
        BuiltinError(QStringLiteral("The real part of the argument to %1(number a, number z) must be non-negative")
                         .arg(QLatin1String(name)));
    return LibraryValue(name, [=] { return lower ? boost::math::gamma_p(a, z) : boost::math::gamma_q(a, z); }, {a, z});
}

int GammaP(TScriptBuiltinCall& c) { return IncompleteGamma(c, true); }
int GammaQ(TScriptBuiltinCall& c) { return IncompleteGamma(c, false); }

int Legendre(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "legendrePolynomial/legendre(int n, number x))");
    const char* typeMessage = "Arguments to legendrePolynomial/legendre(int n, number x)) must be numbers";
    int n = Order(AnyNumber(args, 0, typeMessage), "legendre");
    const double x = AnyNumber(args, 1, typeMessage);
    // Maps each negative order to a non-negative one: -1 becomes 0, -3 becomes 2, and -10000
    // becomes 9999, so the result stays within the range Order allows.
    if (n < 0)
        n = -n - 1; // P_{-n-1} = P_n
    // The library accepts x from -1 to 1; outside that it throws a domain error, which ends the
    // script with a message.
    return LibraryValue("legendre", [n, x] { return boost::math::legendre_p(n, x); }, {x});
}

int BinomialCoefficient(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "binomialCoefficient(int n,int k)");
    const char* typeMessage = "Argument to binomialCoefficient(int n,int k) must be a number)";
    // Both are truncated before they are compared, so 5.9 over 2.9 is computed as 5 over 2, which
    // is 10.
    const float n = std::trunc(AnyNumber(args, 0, typeMessage));
    const float k = std::trunc(BuiltinNumber(args, 1));
    // The negated form also refuses NaN. A value such as -0.5 truncates to negative zero, which
    // passes and counts as 0.
    if (!(n >= 0 && k >= 0))
        BuiltinError(QStringLiteral("The arguments to binomialCoefficient(int n,int k) must be non-negative"));
    // With k held to n or less, the upper bound on n that follows covers k too, and both casts to
    // unsigned stay in range.
    if (k > n)
        BuiltinError(QStringLiteral("Arguments to binomialCoefficient(int n,int k) must satisfy k <= n"));
    // The library takes n and k as unsigned ints.
    if (n >= 4294967296.0f)
        BuiltinError(QStringLiteral("binomialCoefficient: n must be below 4294967296, the largest the library takes"));
    // No input list is needed: the tests above have already refused NaN and infinity.
    return LibraryValue("binomialCoefficient", [n, k] {
        return double(boost::math::binomial_coefficient<float>(unsigned(n), unsigned(k)));
    });
}

int UniformRandomBuiltin(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    // A missing argument or one that is not a scalar is no error here; the range falls back to 1.
    const double range = args.Count() == 1 && IsScalarType(args[0].Type()) ? GetNumberArgument(args[0]) : 1.0;
    return BuiltinReturnNumber(UniformRandom(range));
}

int GaussianRandom(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() == 0 || !IsScalarType(args[0].Type()) || (args.Count() == 2 && !IsScalarType(args[1].Type())))
        BuiltinError(QStringLiteral("Wrong number of arguments to number GaussianRandom(number sigma)"));
    // With one argument the first parameter of NormalDeviate is 0 and the argument is the second.
    // With two, the arguments fill both parameters, and the second is divided by sqrt(ln 2), about
    // 0.8326, so 1 becomes about 1.2011.
    if (args.Count() == 1)
        return BuiltinReturnNumber(NormalDeviate(0.0, GetNumberArgument(args[0])));
    return BuiltinReturnNumber(
        NormalDeviate(GetNumberArgument(args[0]), GetNumberArgument(args[1]) / std::sqrt(std::log(2.0))));
}

int ExponentialRandom(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    // As in UniformRandomBuiltin, an absent or non-scalar argument means 1.
    const double sigma = args.Count() == 1 && IsScalarType(args[0].Type()) ? GetNumberArgument(args[0]) : 1.0;
    return BuiltinReturnNumber(ExponentialDeviate(sigma));
}

int BinomialRandom(TScriptBuiltinCall& call)
{
    call.Arguments(3);
    BuiltinError(QStringLiteral("SORRY binomialCoefficient() NOT YET implemented"));
}

// Pairs each script name, in lower case, with its handler. A handler added above needs a row here
// to be part of the family.
const ScriptBuiltinHandlerRow kRows[] = {
    {"besselj0", BesselJ0},
    {"besselj1", BesselJ1},
    {"besselj", BesselJ},
    {"bessely0", BesselY0},
    {"bessely1", BesselY1},
    {"bessely", BesselY},
    {"gamma", Gamma},
    {"loggamma", LogGamma},
    {"erf", Erf},
    {"erfc", Erfc},
    {"sphericalbesselj", SphericalJ},
    {"sphericalbessely", SphericalY},
    {"airyai", AiryAi},
    {"airybi", AiryBi},
    {"besseli", BesselI},
    {"besselk", BesselK},
    {"gammap", GammaP},
    {"gammaq", GammaQ},
    {"legendre", Legendre},
    {"binomialcoefficient", BinomialCoefficient},
    {"uniformrandom", UniformRandomBuiltin},
    {"gaussianrandom", GaussianRandom},
    {"exponentialrandom", ExponentialRandom},
    {"binomialrandom", BinomialRandom},
};

} // namespace ScriptBuiltinsSpecialRows

ScriptBuiltinFamily ScriptBuiltinsSpecial() { return ScriptBuiltinsSpecialRows::kRows; }

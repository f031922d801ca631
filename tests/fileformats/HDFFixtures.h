/*
 * Creates small HDF5 files whose contents follow simple formulas, so that a test can work out any
 * expected value from its indices. Three helpers write an attribute or a data set in one call, and
 * the two file writers build on them, creating parent groups before their children. The handles
 * are local objects, so the file is closed when a writer returns and can then be opened by the
 * code under test.
 */
#pragma once
// HDF5 files written with the library's own class interface for the
// inspector, listing and attribute tests.
#include <H5Cpp.h>
#include <QString>
#include <string>
#include <vector>

namespace hdffixtures {

// Writes a scalar string attribute of fixed length. HDF5 has no string type of length 0, so an
// empty value is stored as one byte, the terminator that c_str() supplies.
inline void StringAttribute(H5::H5Object& owner, const char* name, const std::string& value)
{
    H5::StrType type(H5::PredType::C_S1, value.size() ? value.size() : 1);
    H5::Attribute a = owner.createAttribute(name, type, H5::DataSpace(H5S_SCALAR));
    a.write(type, value.c_str());
}

template <class T>
void ArrayAttribute(H5::H5Object& owner, const char* name, const H5::PredType& type, const std::vector<hsize_t>& dims,
                    const std::vector<T>& values)
{
    // The product of dims must equal the number of values, because the write takes its length from
    // the data space and not from the vector. T must likewise match type in memory.
    H5::DataSpace space(int(dims.size()), dims.data());
    H5::Attribute a = owner.createAttribute(name, type, space);
    a.write(type, values.data());
}

template <class T>
H5::DataSet Dataset(H5::H5File& file, const char* name, const H5::PredType& type, const std::vector<hsize_t>& dims,
                    const std::vector<T>& values)
{
    // The same type describes the file and the memory, so nothing is converted on writing. The
    // vector needs as many values as dims multiply to. Groups named in the path have to exist
    // already.
    H5::DataSpace space(int(dims.size()), dims.data());
    H5::DataSet ds = file.createDataSet(name, type, space);
    ds.write(values.data(), type);
    return ds;
}

// Groups g, g/a, p, p/s, q, q/s; data sets g/a/x (float 4 x 4 x 3, value
// 100 i0 + 10 i1 + i2), g/b (int16 5 x 3 with attributes), g/v (uint8
// 4 x 4 x 3 x 2, value 10 i2 + i3 + 1 at every pixel), q/s/d, vec (5 floats),
// big (int64 2 x 2), text (strings); a soft link and a named type.
inline void WritePlainFile(const QString& path)
{
    // H5F_ACC_TRUNC replaces a file that is already there, so a path can be used again.
    H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
    H5::Group g = file.createGroup("g");
    file.createGroup("g/a");
    file.createGroup("p");
    file.createGroup("p/s");
    file.createGroup("q");
    file.createGroup("q/s");
    StringAttribute(g, "title", "plain test");

    // Row-major order with the last index fastest: element (1, 2, 1) lies at (1 * 4 + 2) * 3 + 1 =
    // 19 and holds 121, so its digits name its indices.
    std::vector<float> x(4 * 4 * 3);
    for (int i0 = 0; i0 < 4; ++i0)
        for (int i1 = 0; i1 < 4; ++i1)
            for (int i2 = 0; i2 < 3; ++i2)
                x[size_t((i0 * 4 + i1) * 3 + i2)] = float(100 * i0 + 10 * i1 + i2);
    Dataset(file, "g/a/x", H5::PredType::NATIVE_FLOAT, {4, 4, 3}, x);

    std::vector<short> b(15);
    for (int i = 0; i < 15; ++i) b[size_t(i)] = short(i);
    H5::DataSet ds = Dataset(file, "g/b", H5::PredType::NATIVE_SHORT, {5, 3}, b);
    {
        // A scalar data space has no dimensions, unlike the attribute "one" below, which is an
        // array of length 1. Readers meet the two as different shapes.
        H5::Attribute scalar = ds.createAttribute("scalar", H5::PredType::NATIVE_INT, H5::DataSpace(H5S_SCALAR));
        const int three = 3;
        scalar.write(H5::PredType::NATIVE_INT, &three);
    }
    ArrayAttribute<int>(ds, "one", H5::PredType::NATIVE_INT, {1}, {7});
    // The value is a one-byte integer in an array, not an HDF5 string, although 65 is the code of
    // a letter.
    ArrayAttribute<signed char>(ds, "letter", H5::PredType::NATIVE_SCHAR, {1}, {65});
    ArrayAttribute<float>(ds, "floats", H5::PredType::NATIVE_FLOAT, {2}, {1.5f, 2.0f});
    ArrayAttribute<int>(ds, "matrix", H5::PredType::NATIVE_INT, {3, 4}, std::vector<int>(12, 1));
    StringAttribute(ds, "name", "counts");

    // The value depends on the last two indices alone, so each 4 x 4 plane is constant: i2 = 2 and
    // i3 = 1 give 22 everywhere. Adding 1 keeps 0 out of the data.
    std::vector<unsigned char> v(4 * 4 * 3 * 2);
    for (int i0 = 0; i0 < 4; ++i0)
        for (int i1 = 0; i1 < 4; ++i1)
            for (int i2 = 0; i2 < 3; ++i2)
                for (int i3 = 0; i3 < 2; ++i3)
                    v[size_t(((i0 * 4 + i1) * 3 + i2) * 2 + i3)] = static_cast<unsigned char>(10 * i2 + i3 + 1);
    Dataset(file, "g/v", H5::PredType::NATIVE_UCHAR, {4, 4, 3, 2}, v);
    // The element type is spelled out here because it cannot be deduced from a braced list.
    Dataset<int>(file, "q/s/d", H5::PredType::NATIVE_INT, {2, 2}, {1, 2, 3, 4});
    Dataset<float>(file, "vec", H5::PredType::NATIVE_FLOAT, {5}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f});
    Dataset<long long>(file, "big", H5::PredType::NATIVE_LLONG, {2, 2}, {1, 2, 3, 4});
    {
        // Strings of exactly 4 bytes lie one after the other without terminators, so the eight
        // letters fill both elements: abcd and efgh.
        H5::StrType type(H5::PredType::C_S1, 4);
        hsize_t n = 2;
        H5::DataSet t = file.createDataSet("text", type, H5::DataSpace(1, &n));
        t.write("abcdefgh", type);
    }
    // The soft link stores the path /g, so that group can be reached under two names.
    file.link(H5L_TYPE_SOFT, "/g", "link");
    H5::IntType named(H5::PredType::NATIVE_INT);
    // Committing gives the type a name in the file and makes it an object that is neither a group
    // nor a data set.
    named.commit(file, "ntype");
}

// An EMD data group "data/set" (attribute emd_group_type) holding data
// (float 4 x 3 x 2: real 100 i0 + 10 i1, imaginary -(that)) and dim1 (x,
// 0 0.5 1 1.5, "[nm]"), dim2 (y, 0 0.5 1, "[nm]"), dim3 ("complex", 0 1).
inline void WriteEMDFile(const QString& path, const std::string& xUnits = "[n_m]")
{
    H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
    file.createGroup("data");
    H5::Group set = file.createGroup("data/set");
    ArrayAttribute<int>(set, "emd_group_type", H5::PredType::NATIVE_INT, {1}, {1});
    // The last axis holds the real and the imaginary part side by side: element (2, 1) puts 210 at
    // index 14 and -210 at index 15.
    std::vector<float> d(4 * 3 * 2);
    for (int i0 = 0; i0 < 4; ++i0)
        for (int i1 = 0; i1 < 3; ++i1)
            for (int c = 0; c < 2; ++c)
                d[size_t((i0 * 3 + i1) * 2 + c)] = float(100 * i0 + 10 * i1) * (c ? -1.0f : 1.0f);
    Dataset(file, "data/set/data", H5::PredType::NATIVE_FLOAT, {4, 3, 2}, d);
    // The three dim vectors have 4, 3 and 2 values, one for each step along the matching axis of
    // data. The unit of the first comes from the caller, so a test can try other spellings.
    H5::DataSet d1 = Dataset<float>(file, "data/set/dim1", H5::PredType::NATIVE_FLOAT, {4}, {0, 0.5f, 1, 1.5f});
    StringAttribute(d1, "name", "x");
    StringAttribute(d1, "units", xUnits);
    H5::DataSet d2 = Dataset<float>(file, "data/set/dim2", H5::PredType::NATIVE_FLOAT, {3}, {0, 0.5f, 1});
    StringAttribute(d2, "name", "y");
    StringAttribute(d2, "units", "[nm]");
    H5::DataSet d3 = Dataset<float>(file, "data/set/dim3", H5::PredType::NATIVE_FLOAT, {2}, {0, 1});
    StringAttribute(d3, "name", "complex");
    // The empty unit is stored as a one-byte string, so the attribute exists even though it says
    // nothing.
    StringAttribute(d3, "units", "");
}

} // namespace hdffixtures

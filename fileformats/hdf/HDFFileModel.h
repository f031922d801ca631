#pragma once
// The flat object list of an HDF5 or EMD file: groups, data sets, named types
// and links with the names of their attributes, filled by one link visit.
#include <H5Cpp.h>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

enum HDFObjectKind : int { kHDFGroup = 0, kHDFDataset = 1, kHDFAttribute = 2, kHDFSoftLink = 3, kHDFNamedType = 4, kHDFOther = 5 };

struct HDFFileObject;

struct h5Object {
    QString name;
    int kind = kHDFAttribute;
    HDFFileObject* owner = nullptr;
};

struct HDFAttributeValue {
    QString name;
    QString value;
};

struct HDFFileObject {
    virtual ~HDFFileObject() = default;
    QString name;                   // path below the root, no leading "/"
    HDFFileObject* parent = nullptr;  // the entry whose name is this one's up to its last "/"
    int kind = kHDFOther;
    std::vector<h5Object> attributes;
};

struct HDFGroupObject : HDFFileObject {
    bool emdGroup = false;
};

struct HDFDatasetObject : HDFFileObject {
    bool emdData = false;
    int rank = 0;
    std::vector<int> selection;                   // 1-based plane positions per dimension
    std::vector<HDFAttributeValue> attributeValues;  // filled on demand
};

struct HDFFileRecord {
    bool verbose = false;
    std::unique_ptr<H5::H5File> file;
    QString path;
    std::vector<std::unique_ptr<HDFFileObject>> objects;  // visiting order, parents first
    bool emdLayout = false;  // ".emd" in the path or an "emd_group_type" attribute
    QString verboseText;     // what a verbose visit describes, line by line
    QHash<QString, HDFFileObject*> byName;

    HDFFileObject* Find(const QString& name) const;
};

// Bounds of the link visit over untrusted files: the visit stops (keeping
// what it found) at these many objects, attributes of one object or path
// components.
constexpr int kHDFMaxObjects = 200000;
constexpr int kHDFMaxAttributes = 10000;
constexpr int kHDFMaxDepth = 64;
// A file whose structure takes longer than this to walk is refused.
constexpr int kHDFProbeTimeoutMs = 30000;

// The structure walk before a listing runs in a forked child (the default),
// or with false in this process: for a fuzz target, which is its own
// isolation and would otherwise fork for every input.
void SetHDFProbeInChild(bool inChild);

// Opens the file read-only and fills the record; false with the message
// "Error trying to open the file %s Is it a valid HDF 5 File?" or the
// library's reason, or a refusal when walking the file's structure crashed
// or hung in a child process. Parents, EMD flags and the layout switch are
// set too.
// With `verbose`, verboseText describes every object as the visit met it.
bool OpenHDFFileRecord(const QString& path, HDFFileRecord& record, QString& error, bool verbose = false);

// "\tData set has INTEGER type \n" and the like for a data type class; the
// first pass of a listing pads most with two blanks, the second with one
// and a second tab in front.
QString HDFClassLine(int typeClass, bool secondPass);

// True when `name` is `path` cut before its last "/".
bool IsParentPath(const QString& name, const QString& path);

// Description of one open attribute appended to `text` ("\t%s = value\n");
// returns the value when it is a string.
QString AppendAttributeText(hid_t attribute, QString& text);
// The value of one open attribute as text ("" for what is not shown).
QString GetAttributeValueText(hid_t attribute);
// Fills the data set's attribute pairs with GetAttributeValueText when missing.
void FillAttributeValues(HDFFileRecord& record, HDFDatasetObject& dataset);

#pragma once
// The coordination polyhedron around one atom of a crystal: its ligands as
// vertices (fractional offsets from the centre atom, lattice translations
// included) and triangular faces built once from them, a tetrahedron for
// four ligands and an octahedron for six. Drawn shaded over the crystal
// drawing, blended in the OpenGL view, and as a small icon in the style list.
// The crystal owns the shapes (each atom its own, each drawn atom a copy).
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/TObject.h"
#include "core/ValueTypes.h"
#include "crystal/model/TPlane.h"

class TCrystal;

struct TVertex {
    double x = 0, y = 0, z = 0, w = 0;
    std::int32_t first = 0, second = 1;
};

class TCoordinationShape : public TObject {
public:
    explicit TCoordinationShape(TCrystal* crystal);
    // Copies vertices, faces (or builds them), crystal, style and elements; position zero.
    TCoordinationShape(const TCoordinationShape& source);
    TCoordinationShape& operator=(const TCoordinationShape&) = delete;
    ~TCoordinationShape() override;

    void DrawGL(QWidget* view) override;
    void Draw(QPainter* painter) override;

    void AddVertex(const TVertex& v) { vertices.push_back(v); }
    void SetPosition(float x, float y, float z);
    // The label is kept when none is given; at most 7 characters are kept.
    void SetCentralAtom(std::int16_t atomicNumber, const char* label);
    void CopyStyle(const TCoordinationShape& source);
    // Faces once: 4 vertices (0,1,2) (0,2,3) (0,3,1) (1,2,3); 6 vertices apex,
    // ring and opposite vertex; any other count none.
    void BuildFaces();
    void DrawIcon(QPainter* painter, const QRect& rect);

    std::vector<TVertex> vertices;
    std::vector<std::unique_ptr<TPlane>> faces;
    TCrystal* crystal = nullptr; // not owned
    std::int16_t centralAtomicNumber = 0;
    char label[8] = {};
    std::int16_t ligandAtomicNumber = 0;
    TRGBAColor color{1, 0, 0, 1};
    float opacity = 1.0f;
    TVector position;
    bool built = false;
    bool shown = true;

private:
    // Corner + position in screen pixels (x, y, depth), or unchanged without a crystal.
    FPoint3D ToScreen(const FPoint3D& corner) const;
    FPoint3D ToView(const FPoint3D& corner) const;
    // Outward normals of the faces about the centroid of the converted vertices.
    void ComputeFaceNormals(bool toView);
};

// Installs the atoms' hooks that copy and destroy shapes (once per program).
void InstallCoordinationShapeHooks();

#pragma once
// The image under a peak list, peak array or lattice: that of its image
// window, else of its image widget, else (when asked for) of its graph
// window. Image windows and widgets live above this library, so they install
// a resolver at start (InstallImageWindows).
class TImage;
class TObject;
class TObjectHost;

// The image shown by an image window or image widget, or null for any
// other host.
using TImageViewResolver = TImage* (*)(TObjectHost* host);
void SetImageViewResolver(TImageViewResolver resolver);

// The image of the object's image window, else of its image widget; with
// graphs, a graph window's image first. Null without one.
TImage* PeakOwnerImage(const TObject* object, bool graphs = false);
// The image of an image window or widget host, or null.
TImage* PeakOwnerImageOfHost(TObjectHost* host);
// True when the object's window is an image window or its drawing area an
// image widget (the hosts an image view belongs to).
bool InImageView(const TObject* object);

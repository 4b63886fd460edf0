#pragma once
// The window's command that tells a fact about the shown picture:
// "Count colors" on the preview.
class TDisplay;

// The Image menu's "Count colors": the distinct colours of the preview's picture, or of its
// selected area, in an information box. Nothing when no picture is loaded ("No image loaded").
void Countcolors1Click(TDisplay& display);

#pragma once
// Registers the accepted picture formats, in the order the format table holds them.
void RegisterPictureFormats();

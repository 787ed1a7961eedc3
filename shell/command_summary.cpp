/*
 * Writes the key list over the target and redraws everything after a key, since text on top of XOR
 * images cannot be undone by putting them again.
 */
#include "picture_marking/picture_commands.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"
#include "screen/redraw.h"
#include "shell/prompts.h"
#include "shell/shell.h"

void ShowCommandSummary() {
  GotoXY(1, 1);
  WriteLn("           COMMAND SUMMARY       ");
  WriteLn("                                 ");
  WriteLn(" T: put aim point at crosshairs");
  WriteLn(" Z: Zero crosshairs on aim point");
  WriteLn(" M: Mark a hit at crosshair position");
  WriteLn(" V: View graphic & numeric analysis");
  WriteLn(" N: New target (erases current)");
  WriteLn(" ESCAPE:  Exits program");
  // Listed only while DispatchCommand would take these keys.
  if (ShownPicture.shown) ShowPictureCommandSummary();
  WaitAnyKey();
  RedrawTarget();
}

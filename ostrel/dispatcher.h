#pragma once
// Carrying out a continuation or a request: the drop state's guards, the
// exchange on the recorder and every answer queued for it.
namespace ostrel {

class CPeliodllLink;
class CXBTdevices;

void dispatchContinuation(CPeliodllLink& link, CXBTdevices& recorder, int id, const char* text);
void dispatchRequest(CPeliodllLink& link, CXBTdevices& recorder, int id, const char* text);

}  // namespace ostrel

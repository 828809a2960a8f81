// The library's exports over its one process-wide store.
#include "companions/rewind/Rewind.h"
#include "companions/rewind/RewindStore.h"

#include <cstdlib>

namespace rewindlib {

RewindStore& TheRewindStore()
{
    static RewindStore store;
    return store;
}

} // namespace rewindlib

using rewindlib::Position;
using rewindlib::TheRewindStore;

extern "C" void InitTextData(int key, int where, int row, int col, RewindTextBuffers* state)
{
    TheRewindStore().InitTextData(key, Position{where, row, col}, state);
}

extern "C" void InputChar(int key, int where, int row, int col, unsigned char ch)
{
    TheRewindStore().InputChar(key, Position{where, row, col}, ch);
}

extern "C" void InputString(int key, int where, int row, int col, const char* text)
{
    TheRewindStore().InputString(key, Position{where, row, col}, text);
}

extern "C" void DeleteChar(int key, int where, int row, int col, unsigned char mode)
{
    TheRewindStore().DeleteChar(key, Position{where, row, col}, mode);
}

extern "C" void DeleteString(int key, int where1, int row1, int col1, int where2, int row2, int col2)
{
    TheRewindStore().DeleteString(key, Position{where1, row1, col1}, Position{where2, row2, col2});
}

extern "C" void InputWork(int key, int where, int row, int col, RewindTextBuffers* screen)
{
    TheRewindStore().InputWork(key, Position{where, row, col}, screen);
}

extern "C" int Undo(int key, RewindTextBuffers* out, int* position)
{
    return TheRewindStore().Undo(key, out, position);
}

extern "C" int Redo(int key, RewindTextBuffers* out, int* position)
{
    return TheRewindStore().Redo(key, out, position);
}

extern "C" bool CanUndo(int key)
{
    return TheRewindStore().CanUndo(key);
}

extern "C" bool CanRedo(int key)
{
    return TheRewindStore().CanRedo(key);
}

extern "C" void SetNewID(int oldKey, int newKey)
{
    TheRewindStore().SetNewID(oldKey, newKey);
}

extern "C" void CloseUndo(int key)
{
    TheRewindStore().CloseUndo(key);
}

extern "C" void FreeRewindBlock(void* block)
{
    std::free(block);
}

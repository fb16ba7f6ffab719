// Made into a library the loader finds nowhere under its name: what an
// installation lacking a library looks like to the program.
int lazytest_absent(int value)
{
    return value;
}

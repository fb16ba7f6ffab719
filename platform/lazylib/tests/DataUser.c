// Reads a data symbol of the late library: the generator must refuse it.
extern int lazytest_counter;

int readCounter(void)
{
    return lazytest_counter;
}

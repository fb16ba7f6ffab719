// Made into a library named as the test library, which lacks this function:
// what an older library installed in place of ours looks like.
int lazytest_gone(int value)
{
    return value;
}
